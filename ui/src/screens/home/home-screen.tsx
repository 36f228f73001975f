// Placeholder: replaced by the screen's real component.
export function HomeScreen() { return null; }
