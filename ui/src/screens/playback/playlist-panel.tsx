// Placeholder: replaced by the screen's real component.
export function PlaylistPanel() { return null; }
