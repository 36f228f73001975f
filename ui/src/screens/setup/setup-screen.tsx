// Placeholder: replaced by the screen's real component.
import type { Connected } from '../../engine/sources/library';
export function SetupScreen(_props: { onConnected: (connected: Connected) => void }) { return null; }
