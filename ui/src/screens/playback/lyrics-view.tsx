// Placeholder: replaced by the screen's real component.
export function LyricsView() { return null; }
