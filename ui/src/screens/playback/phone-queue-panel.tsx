// The phone-queue panel: a QR code of the guest page's address, for guests to add songs from
// their phones. The address is the first one the guest link reported when the panel opened.

import { Smartphone, X } from 'lucide-react';
import QRCode from 'qrcode';
import { useEffect, useRef, useState } from 'react';
import { useOverlays } from '../../hooks/context';
import './playback.css';

/** The QR code's size and colours (dark modules on white). */
export const QR_OPTIONS = {
  errorCorrectionLevel: 'M',
  width: 200,
  margin: 2,
  color: { dark: '#0a0e14', light: '#ffffff' },
} as const;

export function PhoneQueuePanel() {
  const { phoneQueueOpen, setPhoneQueueOpen } = useOverlays();
  if (!phoneQueueOpen) return null;
  return <OpenPanel onClose={() => setPhoneQueueOpen(false)} />;
}

function OpenPanel({ onClose }: { onClose(): void }) {
  const { queueInfo } = useOverlays();
  const [address] = useState(() => queueInfo?.urls[0]);

  return (
    <div className="pq-layer" onClick={onClose}>
      <div className="pq-card" role="dialog" aria-label="Phone Queue">
        <button type="button" className="pq-close" title="Close" aria-label="Close" onClick={onClose}>
          <X aria-hidden="true" />
        </button>
        <h2 className="pq-heading">
          <Smartphone aria-hidden="true" />
          Phone Queue
        </h2>
        <p className="pq-text">
          Guests scan the code with their phone camera to browse your library and add songs to the playlist. No app
          install needed.
        </p>
        {address ? (
          <>
            <div className="pq-tile">
              <QrCanvas text={address} />
            </div>
            <p className="pq-address">{address}</p>
            <p className="pq-hint">Same Wi-Fi required · songs appear in the playlist as guests add them</p>
          </>
        ) : (
          <p className="pq-text pq-missing">
            Phone Queue runs inside the desktop app. This browser preview doesn't host the guest server. Open the
            installed JiveLantern app to get the QR code.
          </p>
        )}
      </div>
    </div>
  );
}

function QrCanvas({ text }: { text: string }) {
  const canvasRef = useRef<HTMLCanvasElement>(null);
  useEffect(() => {
    const canvas = canvasRef.current;
    if (!canvas) return;
    QRCode.toCanvas(canvas, text, QR_OPTIONS).catch((error: unknown) => {
      console.warn(`phone queue QR code failed: ${String(error)}`);
    });
  }, [text]);
  return <canvas ref={canvasRef} className="pq-qr" width={QR_OPTIONS.width} height={QR_OPTIONS.width} aria-label={`QR code for ${text}`} />;
}
