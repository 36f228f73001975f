// One diagnostic line once the interface is up: the version the shell reports, the servers'
// addresses and whether the local server answered. The shell's smoke test reads it.

import { localBase, queueInfo } from '../native';
import type { Services } from './services';
import { appVersion } from './version';

export async function reportReady(services: Services): Promise<void> {
  const local = localBase();
  const answering = local ? await services.local.ping() : false;
  const version = await appVersion(services.bridge);
  console.info(
    `jivelantern ready version=${version} local=${local || 'none'} ` +
      `queue=${queueInfo().baseUrl || 'none'} ping=${answering ? 'ok' : 'failed'}`,
  );
}
