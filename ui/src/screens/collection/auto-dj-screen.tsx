// Placeholder: replaced by the screen's real component.
export function AutoDjScreen() { return null; }
