// Placeholder: replaced by the screen's real component.
export function RadioScreen() { return null; }
