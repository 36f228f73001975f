// Placeholder: replaced by the screen's real component.
export function SearchScreen() { return null; }
