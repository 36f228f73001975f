// Placeholder: replaced by the screen's real component.
import type { ReactNode } from 'react';
export function PageWrapper(props: { hidden: boolean; detail?: boolean; children: ReactNode }) { return props.hidden ? null : <div>{props.children}</div>; }
