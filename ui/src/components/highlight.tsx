// A text with the first case-insensitive occurrence of a search text marked in the accent colour.

export interface HighlightProps {
  text: string;
  query?: string;
}

const MARK = { background: 'none', color: 'var(--jade-400)' } as const;

export function Highlight({ text, query }: HighlightProps) {
  const needle = query?.trim().toLowerCase() ?? '';
  const at = needle ? text.toLowerCase().indexOf(needle) : -1;
  if (at < 0) return <>{text}</>;
  return (
    <>
      {text.slice(0, at)}
      <mark className="highlight" style={MARK}>{text.slice(at, at + needle.length)}</mark>
      {text.slice(at + needle.length)}
    </>
  );
}
