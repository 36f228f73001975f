// Placeholder: replaced by the screen's real component.
export function PhoneQueuePanel() { return null; }
