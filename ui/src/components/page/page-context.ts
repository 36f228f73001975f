// What a page wrapper offers the page inside it: its scroll container, whether it is hidden, a
// layer for floating bars above the scrolled content, and the letter rail's name registration.

import { createContext, useContext } from 'react';

export interface PageContextValue {
  /** The page's scroll container (null until it is mounted). */
  scroller: HTMLDivElement | null;
  hidden: boolean;
  /** Floating elements (selection bar, popups) render here so they stay put while the page scrolls. */
  overlay: HTMLDivElement | null;
  registerLetters(names: readonly string[] | null): void;
}

const outsidePage: PageContextValue = {
  scroller: null,
  hidden: false,
  overlay: null,
  registerLetters: () => undefined,
};

export const PageContext = createContext<PageContextValue>(outsidePage);

export function usePage(): PageContextValue {
  return useContext(PageContext);
}

/**
 * The letter rail's registration: a page passes the display names of its items in list order
 * (or null for the scroll indicator). Stable across renders.
 */
export function useRegisterLetters(): (names: readonly string[] | null) => void {
  return useContext(PageContext).registerLetters;
}
