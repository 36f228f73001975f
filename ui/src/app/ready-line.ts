// Two diagnostic lines once the interface is up: which top-level screen is shown, as soon as its
// first frame is drawn (the start-up benchmark stops its clock there); and the version the shell
// reports, the servers' addresses and whether the local server answered. The shell's window tests
// read them.

import { localBase, queueInfo } from '../native';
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

/** Calls `drawn` after the next frame is painted: a task queued from the frame's callback runs after its paint. */
function afterNextPaint(drawn: () => void): void {
  requestAnimationFrame(() => setTimeout(drawn, 0));
}

export async function reportReady(services: Services): Promise<void> {
  afterNextPaint(() => console.info(`jivelantern screen=${shownScreen(document.getElementById('root'))}`));
  const local = localBase();
  const answering = local ? await services.local.ping() : false;
  const version = await appVersion(services.bridge);
  console.info(
    `jivelantern ready version=${version} local=${local || 'none'} ` +
      `queue=${queueInfo().baseUrl || 'none'} ping=${answering ? 'ok' : 'failed'}`,
  );
}
