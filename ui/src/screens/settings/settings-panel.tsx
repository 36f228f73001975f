// Placeholder: replaced by the screen's real component.
export function SettingsPanel(_props: { onClose: () => void }) { return null; }
