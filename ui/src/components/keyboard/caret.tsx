// The blinking text caret, placed in the text flow at a character boundary.

import './keyboard.css';

export function Caret() {
  return (
    <span className="kb-caret-anchor" aria-hidden="true">
      <span className="caret" />
    </span>
  );
}
