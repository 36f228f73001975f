// Placeholder: replaced by the screen's real component.
export function Screensaver(_props: { onDismiss: () => void }) { return null; }
