// The agreement panel: the gate before setup on first start, or opened for reading only (from
// the setup screen and the settings panel) when given `onClose`.

import { Check, FileText, X } from 'lucide-react';
import { useState, type UIEvent } from 'react';
import { acceptAgreement } from '../../app/agreement';
import { useServices } from '../../hooks/context';
import { useAppVersion } from '../../app/version';
import { useKeyOwner } from '../../components/keys/use-key-owner';
import { AGREEMENT_DATE, AGREEMENT_SECTIONS, AGREEMENT_TITLE, AGREEMENT_VERSION } from './agreement-text';
import './agreement.css';

export interface AgreementScreenProps {
  onAccept?: () => void;
  /** Reading only: the footer holds just "Close". */
  onClose?: () => void;
}

const SCROLLED_ENOUGH_PX = 24;

export function AgreementScreen({ onAccept, onClose }: AgreementScreenProps) {
  const services = useServices();
  const version = useAppVersion(services.bridge);
  const [declined, setDeclined] = useState(false);
  const [scrolled, setScrolled] = useState(false);
  // Over the setup form or the frame, the panel holds the keys; Escape closes a reading copy.
  useKeyOwner(
    {
      onKey: (event) => {
        if (event.key === 'Escape') onClose?.();
      },
    },
    { layer: 'overlay' },
  );

  const onScroll = (event: UIEvent<HTMLDivElement>) => {
    if (!scrolled && event.currentTarget.scrollTop > SCROLLED_ENOUGH_PX) setScrolled(true);
  };

  const accept = () => {
    acceptAgreement(services.storage);
    onAccept?.();
  };

  return (
    <div className={`agreement-backdrop ${onClose ? 'agreement-overlay' : ''}`}>
      <section className="agreement glass" role="dialog" aria-modal={onClose ? true : undefined} aria-labelledby="agreement-title">
        <div className="agreement-head">
          <span className="agreement-icon">
            <FileText aria-hidden="true" />
          </span>
          <div>
            <h1 id="agreement-title" className="agreement-title">
              {AGREEMENT_TITLE}
            </h1>
            <p className="agreement-sub">
              JiveLantern {version} · Agreement version {AGREEMENT_VERSION} · {AGREEMENT_DATE}
            </p>
          </div>
        </div>
        <div className="agreement-body" onScroll={onScroll} data-testid="agreement-body">
          {AGREEMENT_SECTIONS.map((section, index) => (
            <section key={section.title} className="agreement-section">
              <h2>
                {index + 1}. {section.title}
              </h2>
              {section.paragraphs.map((text) => (
                <p key={text}>{text}</p>
              ))}
            </section>
          ))}
        </div>
        <div className="agreement-foot">
          {onClose ? (
            <div className="agreement-buttons">
              <button type="button" className="action-button setup-button setup-primary" onClick={onClose}>
                <X aria-hidden="true" /> Close
              </button>
            </div>
          ) : declined ? (
            <div className="agreement-declined">
              <p className="agreement-declined-title">JiveLantern needs your agreement to run.</p>
              <p>
                If you don't agree, close the app. Your music and files are never touched, and nothing is installed
                beyond the app itself.
              </p>
              <button type="button" className="action-button setup-button" onClick={() => setDeclined(false)}>
                Back to the agreement
              </button>
            </div>
          ) : (
            <>
              <div className="agreement-buttons">
                <button type="button" className="action-button setup-button" onClick={() => setDeclined(true)}>
                  <X aria-hidden="true" /> I don't agree
                </button>
                <button type="button" className="action-button setup-button setup-primary" onClick={accept}>
                  <Check aria-hidden="true" /> I agree
                </button>
              </div>
              {!scrolled && <p className="agreement-hint">Scroll through the agreement above first. It's short, we promise.</p>}
            </>
          )}
        </div>
      </section>
    </div>
  );
}
