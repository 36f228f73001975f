// Placeholder: replaced by the screen's real component.
export function PlaylistsScreen() { return null; }
