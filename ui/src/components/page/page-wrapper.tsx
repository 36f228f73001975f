// The page wrapper: one per page, a scroll container filling the page area with the frame's
// paddings, an entry fade, the letter rail (or scroll indicator) on its right edge and a layer
// for floating bars. A hidden page stays built and returns to where it was scrolled.

import { useCallback, useLayoutEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { LetterRail } from '../letter-rail/letter-rail';
import { PageContext, type PageContextValue } from './page-context';
import { usePreferences } from '../../hooks/use-preferences';
import './page.css';

export interface PageWrapperProps {
  hidden: boolean;
  /** Detail screens: no top padding (their sticky "Back" button sits at the top). */
  detail?: boolean;
  children: ReactNode;
}

export function PageWrapper({ hidden, detail, children }: PageWrapperProps) {
  const [scroller, setScroller] = useState<HTMLDivElement | null>(null);
  const [overlay, setOverlay] = useState<HTMLDivElement | null>(null);
  const [names, setNames] = useState<readonly string[] | null>(null);
  const { letterJump } = usePreferences();
  const savedTop = useRef(0);

  const registerLetters = useCallback((registered: readonly string[] | null) => setNames(registered), []);

  // Leaving the layout loses the scroll offset in some engines: put it back when shown again.
  useLayoutEffect(() => {
    // Only a shown page records its offset (a hidden one reads 0), so scrolling costs no layout read.
    if (!scroller || hidden) return undefined;
    // The content may still be growing back (rows of a virtual list come a frame later), which
    // cuts the offset short: put it back on the next frames until it holds.
    const wanted = savedTop.current;
    let frame = 0;
    let retry = 0;
    const restore = () => {
      if (scroller.scrollTop !== wanted) scroller.scrollTop = wanted;
      if (scroller.scrollTop !== wanted && frame++ < 30) retry = requestAnimationFrame(restore);
    };
    restore();
    const remember = () => {
      savedTop.current = scroller.scrollTop;
    };
    const stopRestoring = () => cancelAnimationFrame(retry);
    scroller.addEventListener('scroll', remember, { passive: true });
    scroller.addEventListener('pointerdown', stopRestoring, { passive: true });
    scroller.addEventListener('wheel', stopRestoring, { passive: true });
    return () => {
      stopRestoring();
      scroller.removeEventListener('scroll', remember);
      scroller.removeEventListener('pointerdown', stopRestoring);
      scroller.removeEventListener('wheel', stopRestoring);
    };
  }, [scroller, hidden]);

  const context = useMemo<PageContextValue>(
    () => ({ scroller, hidden, overlay, registerLetters }),
    [scroller, hidden, overlay, registerLetters],
  );

  return (
    <PageContext.Provider value={context}>
      <div className="page" hidden={hidden}>
        <div ref={setScroller} className={detail ? 'page-scroll page-scroll-detail' : 'page-scroll'}>
          <div className="page-content">{children}</div>
        </div>
        <LetterRail scroller={scroller} names={letterJump ? names : null} />
        <div ref={setOverlay} className="page-overlay" />
      </div>
    </PageContext.Provider>
  );
}
