// Text clamped to a few lines with a "Read more" toggle that appears only when the text does not
// fit. The fit is measured again when the window is resized and when the text changes.

import { ChevronDown } from 'lucide-react';
import { useLayoutEffect, useRef, useState } from 'react';

/** Whether an element's content is taller than its shown box (beyond rounding). */
function overflows(element: Pick<HTMLElement, 'scrollHeight' | 'clientHeight'>): boolean {
  return element.scrollHeight - element.clientHeight > 1;
}

export function ClampedText({ text, lines }: { text: string; lines: number }) {
  const textRef = useRef<HTMLParagraphElement>(null);
  const [expanded, setExpanded] = useState(false);
  const [clipped, setClipped] = useState(false);

  useLayoutEffect(() => {
    const element = textRef.current;
    // Expanded text shows whole; the toggle stays so that it can be collapsed again.
    if (!element || expanded) return undefined;
    const measure = () => setClipped(overflows(element));
    measure();
    window.addEventListener('resize', measure);
    return () => window.removeEventListener('resize', measure);
  }, [text, expanded]);

  return (
    <>
      <p
        ref={textRef}
        className="bios-text"
        style={expanded ? undefined : { WebkitLineClamp: lines, lineClamp: lines }}
        data-clamped={expanded ? undefined : ''}
      >
        {text}
      </p>
      {(clipped || expanded) && (
        <button type="button" className="text-action bios-toggle" aria-expanded={expanded} onClick={() => setExpanded(!expanded)}>
          {expanded ? 'Show less' : 'Read more'}
          <ChevronDown className={expanded ? 'bios-chevron bios-chevron-up' : 'bios-chevron'} aria-hidden="true" />
        </button>
      )}
    </>
  );
}
