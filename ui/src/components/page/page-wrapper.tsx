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
    return keepOffset(scroller, savedTop);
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

/** How long a page shown again keeps putting its offset back while its content grows back. */
const RESTORE_MS = 3000;

/**
 * Puts `saved` back on a page just shown and records its offset from then on. The content may
 * still be growing back (the rows of a virtual list come a few frames later, later still on a
 * busy machine), which cuts the offset short: every size change puts it back until RESTORE_MS
 * have passed or the user takes over the page. The short offsets met on the way are not recorded.
 */
function keepOffset(scroller: HTMLElement, saved: { current: number }): () => void {
  const wanted = saved.current;
  let restoring = wanted > 0 && typeof ResizeObserver !== 'undefined';
  const page = scroller.parentElement ?? scroller;
  const restore = () => {
    if (restoring && scroller.scrollTop !== wanted) scroller.scrollTop = wanted;
  };
  const remember = () => {
    if (!restoring || scroller.scrollTop === wanted) saved.current = scroller.scrollTop;
  };
  const resized = restoring ? new ResizeObserver(restore) : undefined;
  const stopRestoring = () => {
    restoring = false;
    resized?.disconnect();
  };
  const deadline = window.setTimeout(stopRestoring, RESTORE_MS);
  if (wanted > 0) scroller.scrollTop = wanted;
  resized?.observe(scroller);
  if (scroller.firstElementChild) resized?.observe(scroller.firstElementChild);
  scroller.addEventListener('scroll', remember, { passive: true });
  // Any touch on the page (the letter rail included), wheel or key hands the offset to the user.
  page.addEventListener('pointerdown', stopRestoring, { passive: true });
  page.addEventListener('wheel', stopRestoring, { passive: true });
  window.addEventListener('keydown', stopRestoring, true);
  return () => {
    stopRestoring();
    window.clearTimeout(deadline);
    scroller.removeEventListener('scroll', remember);
    page.removeEventListener('pointerdown', stopRestoring);
    page.removeEventListener('wheel', stopRestoring);
    window.removeEventListener('keydown', stopRestoring, true);
  };
}
