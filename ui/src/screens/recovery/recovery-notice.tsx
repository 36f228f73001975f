// The one line that says the kiosk resumed its music after an unexpected stop. It shows on
// whatever screen is up, for a few seconds, and names itself and what was resumed on the console
// for the window tests.

import { History } from 'lucide-react';
import { useEffect } from 'react';
import { useServices } from '../../hooks/context';
import { useStore } from '../../hooks/store';
import { NOTICE_MS, recoveredLine } from '../../engine/playback-session';
import './recovery-notice.css';

export function RecoveryNotice() {
  const { recovery, clock } = useServices();
  const { notice, resumed } = useStore(recovery);
  useEffect(() => {
    if (!notice) return undefined;
    if (resumed) console.info(recoveredLine(resumed));
    console.info(`jivelantern notice=${notice}`);
    const timer = clock.setTimeout(() => recovery.dismissNotice(), NOTICE_MS);
    return () => clock.clearTimeout(timer);
  }, [notice, resumed, recovery, clock]);
  if (!notice) return null;
  return (
    <div className="recovery-notice glass" role="status">
      <History aria-hidden="true" />
      <span>{notice}</span>
    </div>
  );
}
