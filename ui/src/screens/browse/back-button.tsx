// The sticky "Back" button at the top of the detail screens.

import { ChevronLeft } from 'lucide-react';
import { useNavigation } from '../../hooks/context';

export function BackButton() {
  const { back } = useNavigation();
  return (
    <div className="detail-back-row">
      <button type="button" className="detail-back glass" onClick={back}>
        <ChevronLeft aria-hidden="true" />
        Back
      </button>
    </div>
  );
}
