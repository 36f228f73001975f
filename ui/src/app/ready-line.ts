// Two diagnostic lines once the interface is up: which top-level screen is shown, as soon as its
// first frame is drawn (the start-up benchmark stops its clock there); and the version the shell
// reports, the servers' addresses and whether the local server answered. The shell's window tests
// read them.

import { localBase, queueInfo } from '../native';
import { afterNextPaint } from './after-paint';
import type { Services } from './services';
import { appVersion } from './version';

/** The top-level screens by the class of their outermost element, most specific first. */
const SCREEN_CLASSES: ReadonlyArray<readonly [className: string, name: string]> = [
  ['agreement-backdrop', 'agreement'],
  ['first-scan', 'first-scan'],
  ['setup-page', 'setup'],
  ['frame', 'main'],
];

/** The name of the top-level screen under the root element, or "none". */
export function shownScreen(root: Element | null): string {
  const top = root?.firstElementChild;
  const match = top ? SCREEN_CLASSES.find(([className]) => top.classList.contains(className)) : undefined;
  return match ? match[1] : 'none';
}

/**
 * Calls `shown` with the name of the top-level screen once one is in `root` and drawn. A screen
 * that loads on use is not there at the first frame; it is waited for (a missing root is "none").
 */
export function whenScreenShown(root: Element | null, shown: (name: string) => void): void {
  const report = () => afterNextPaint(() => shown(shownScreen(root)));
  if (!root || shownScreen(root) !== 'none') {
    report();
    return;
  }
  const observer = new MutationObserver(() => {
    if (shownScreen(root) === 'none') return;
    observer.disconnect();
    report();
  });
  observer.observe(root, { childList: true });
}

export async function reportReady(services: Services): Promise<void> {
  whenScreenShown(document.getElementById('root'), (name) => console.info(`jivelantern screen=${name}`));
  const local = localBase();
  const answering = local ? await services.local.ping() : false;
  const version = await appVersion(services.bridge);
  console.info(
    `jivelantern ready version=${version} local=${local || 'none'} ` +
      `queue=${queueInfo().baseUrl || 'none'} ping=${answering ? 'ok' : 'failed'}`,
  );
}
