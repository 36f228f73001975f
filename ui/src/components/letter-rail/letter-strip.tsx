// The letter rail of alphabetical pages: a touch strip on the page's right edge showing the
// letters present in the list. Touching or dragging along it scrolls the page in proportion to
// the first item of the letter under the finger, with the letter shown large in a popup.

import { useEffect, useMemo, useRef, useState, type PointerEvent } from 'react';
import { indexLetters, jumpTarget, letterAtFraction, proportionalScrollTop, strayDistance } from './letters';
import { useScrollLock } from './use-scroll-lock';

const POPUP_MS = 900;

interface Drag {
  pointerId: number;
  acceptedY: number;
  letter: string | undefined;
}

export function LetterStrip({ scroller, names }: { scroller: HTMLElement | null; names: readonly string[] }) {
  const index = useMemo(() => indexLetters(names), [names]);
  const stripRef = useRef<HTMLDivElement>(null);
  const drag = useRef<Drag | null>(null);
  const [dragging, setDragging] = useState(false);
  const [popup, setPopup] = useState<string | undefined>(undefined);
  const popupTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const scrollLock = useScrollLock(scroller);

  useEffect(() => () => clearTimeout(popupTimer.current), []);

  const jumpAt = (clientY: number) => {
    const strip = stripRef.current;
    if (!strip || !scroller) return;
    const box = strip.getBoundingClientRect();
    const letter = letterAtFraction(index.present, box.height > 0 ? (clientY - box.top) / box.height : 0);
    if (letter === undefined || (drag.current && drag.current.letter === letter)) return;
    if (drag.current) drag.current.letter = letter;
    const target = jumpTarget(index, letter);
    scroller.scrollTop = proportionalScrollTop(target, names.length, scroller.scrollHeight, scroller.clientHeight);
    setPopup(letter);
    clearTimeout(popupTimer.current);
    popupTimer.current = setTimeout(() => setPopup(undefined), POPUP_MS);
  };

  const onDown = (event: PointerEvent<HTMLDivElement>) => {
    event.preventDefault();
    if (!scroller) return;
    drag.current = {
      pointerId: event.pointerId,
      acceptedY: event.clientY,
      letter: undefined,
    };
    scrollLock.lock();
    event.currentTarget.setPointerCapture?.(event.pointerId);
    setDragging(true);
    jumpAt(event.clientY);
  };

  const onMove = (event: PointerEvent<HTMLDivElement>) => {
    const current = drag.current;
    if (!current || current.pointerId !== event.pointerId) return;
    const height = stripRef.current?.getBoundingClientRect().height ?? 0;
    if (Math.abs(event.clientY - current.acceptedY) > strayDistance(height)) return;
    current.acceptedY = event.clientY;
    jumpAt(event.clientY);
  };

  const onUp = (event: PointerEvent<HTMLDivElement>) => {
    const current = drag.current;
    if (!current || current.pointerId !== event.pointerId) return;
    scrollLock.release();
    drag.current = null;
    setDragging(false);
  };

  return (
    <>
      <div
        ref={stripRef}
        className={`rail-strip ${dragging ? 'rail-dragging' : ''}`}
        data-testid="letter-rail"
        onPointerDown={onDown}
        onPointerMove={onMove}
        onPointerUp={onUp}
        onPointerCancel={onUp}
      >
        <div className="rail-letters" aria-hidden="true">
          {index.present.map((letter) => (
            <span key={letter} className={letter === popup ? 'rail-letter rail-letter-on' : 'rail-letter'}>
              {letter}
            </span>
          ))}
        </div>
      </div>
      {popup !== undefined && (
        <div className="rail-popup glass" role="status">
          {popup}
        </div>
      )}
    </>
  );
}
