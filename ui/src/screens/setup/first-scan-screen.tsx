// Placeholder: replaced by the screen's real component.
export function FirstScanScreen(_props: { onComplete: () => void }) { return null; }
