// Biographies arrive as HTML (links, paragraphs, entities); the screens show them as one
// paragraph of plain text.

/** The text content of an HTML fragment with every run of white space made one space. */
export function plainText(html: string | undefined): string {
  if (!html) return '';
  // A parsed document is inert: no script runs and no image loads.
  const text = new DOMParser().parseFromString(html, 'text/html').body.textContent ?? '';
  return text.replace(/\s+/g, ' ').trim();
}

