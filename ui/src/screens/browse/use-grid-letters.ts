// The letter rail and type-ahead of a browse tab shown as a virtualised grid: registers the items'
// letters with the page and jumps the page so the typed item's row is at the top.

import { useEffect, useRef, type RefObject } from 'react';
import { usePreferences } from '../../hooks/use-preferences';
import { useTypeAhead } from '../../components/letter-rail/use-type-ahead';
import { usePage, useRegisterLetters } from '../../components/page/page-context';
import { displayName, itemName } from './names';
import { scrollItemToTop } from './virtual-grid';

export interface GridLetters {
  /** The tab's root element, where typing is heard. */
  rootRef: RefObject<HTMLDivElement | null>;
  /** What has been typed so far (for the type-ahead pill). */
  typed: string;
}

export function useGridLetters(
  items: readonly { name: string }[],
  gridRef: RefObject<HTMLDivElement | null>,
  columns: number,
  rowHeight: number,
): GridLetters {
  const { letterJump } = usePreferences();
  const { scroller, hidden } = usePage();
  const registerLetters = useRegisterLetters();
  const rootRef = useRef<HTMLDivElement>(null);

  useEffect(() => {
    registerLetters(items.map(displayName));
    return () => registerLetters(null);
  }, [registerLetters, items]);

  const typed = useTypeAhead({
    pageRef: rootRef,
    items,
    nameOf: itemName,
    onJump: (index) => scrollItemToTop(scroller, gridRef.current, index, columns, rowHeight),
    enabled: letterJump && !hidden,
  });
  return { rootRef, typed };
}
