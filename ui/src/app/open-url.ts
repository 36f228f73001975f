// Opens an address in the desktop's browser through the shell, or in a new window outside it.

import type { NativeBridge } from '../native';

export async function openUrl(bridge: NativeBridge, url: string): Promise<void> {
  if (bridge.isNative()) {
    try {
      await bridge.invoke('plugin:opener|open_url', { url });
      return;
    } catch {
      // Fall back to the web view's own window opening.
    }
  }
  window.open(url, '_blank', 'noopener');
}
