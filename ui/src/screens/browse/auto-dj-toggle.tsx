// The star toggle that adds an album or an artist to the Auto DJ picks ("In Auto DJ" when in).

import { Star } from 'lucide-react';

export function AutoDjToggle({ on, onToggle }: { on: boolean; onToggle: () => void }) {
  return (
    <button type="button" className={`detail-action detail-autodj${on ? ' detail-autodj-on' : ''}`} aria-pressed={on} onClick={onToggle}>
      <Star aria-hidden="true" />
      {on ? 'In Auto DJ' : 'Auto DJ'}
    </button>
  );
}
