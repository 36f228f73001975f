// Placeholder: replaced by the screen's real component.
export function AgreementScreen(_props: { onAccept?: () => void; onClose?: () => void }) { return null; }
