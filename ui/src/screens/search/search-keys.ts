// Physical typing on the Search screen: keys aimed at a real text entry, keys with modifiers and
// keys during composition are left alone; the rest edit the query.

export type SearchKeyEffect = { type: 'append'; text: string } | { type: 'backspace' } | { type: 'swallow' };

export interface SearchKeyEvent {
  key: string;
  ctrlKey: boolean;
  metaKey: boolean;
  altKey: boolean;
  isComposing?: boolean;
  target: EventTarget | null;
}

const TEXT_INPUT_TYPES = new Set(['', 'text', 'search', 'email', 'url', 'tel', 'password', 'number']);

function isTextEntry(target: EventTarget | null): boolean {
  if (!(target instanceof HTMLElement)) return false;
  if (target.isContentEditable || target instanceof HTMLTextAreaElement) return true;
  return target instanceof HTMLInputElement && TEXT_INPUT_TYPES.has(target.type);
}

export function searchKeyEffect(event: SearchKeyEvent): SearchKeyEffect | undefined {
  if (event.ctrlKey || event.metaKey || event.altKey || event.isComposing || isTextEntry(event.target)) return undefined;
  if (event.key === 'Backspace') return { type: 'backspace' };
  if (event.key === 'Enter') return { type: 'swallow' };
  return [...event.key].length === 1 ? { type: 'append', text: event.key } : undefined;
}

/** The query without its last character (a whole character, even outside the basic plane). */
export function dropLastCharacter(query: string): string {
  return [...query].slice(0, -1).join('');
}
