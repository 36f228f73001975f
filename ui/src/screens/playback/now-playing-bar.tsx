// Placeholder: replaced by the screen's real component.
export function NowPlayingBar() { return null; }
