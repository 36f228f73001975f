// The full-size cover: a dark full-screen layer, closed by a tap anywhere or "Close".

import { X } from 'lucide-react';
import { createPortal } from 'react-dom';

export function CoverViewer({ src, onClose }: { src: string; onClose: () => void }) {
  return createPortal(
    <div className="cover-viewer" role="dialog" aria-label="Cover" onClick={onClose}>
      <img className="cover-viewer-img" src={src} alt="" draggable={false} />
      <button type="button" className="cover-viewer-close glass" onClick={onClose}>
        <X aria-hidden="true" />
        Close
      </button>
    </div>,
    document.body,
  );
}
