// The settings panel's building blocks: cards, switch rows, steppers and option pickers, all
// sized for fingers.

import type { ReactNode } from 'react';

export function Card({
  title,
  hint,
  tinted = false,
  children,
}: {
  title?: string;
  hint?: ReactNode;
  tinted?: boolean;
  children?: ReactNode;
}) {
  return (
    <section className={`settings-card${tinted ? ' settings-card-on' : ''}`}>
      {title !== undefined && <h3 className="settings-card-title">{title}</h3>}
      {hint !== undefined && <p className="settings-hint">{hint}</p>}
      {children}
    </section>
  );
}

/** The sliding switch itself (a 48 × 28 track with its knob). */
export function SwitchMark({ on }: { on: boolean }) {
  return (
    <span className={`settings-switch${on ? ' settings-switch-on' : ''}`} aria-hidden="true">
      <span className="settings-switch-knob" />
    </span>
  );
}

export interface SwitchRowProps {
  label: string;
  hint?: ReactNode;
  on: boolean;
  onChange: (on: boolean) => void;
  disabled?: boolean;
}

/** A full-width button with label, hint and switch; tinted while on. */
export function SwitchRow({ label, hint, on, onChange, disabled = false }: SwitchRowProps) {
  return (
    <button
      type="button"
      role="switch"
      aria-checked={on}
      aria-label={label}
      disabled={disabled}
      className={`settings-switch-row${on ? ' settings-switch-row-on' : ''}`}
      onClick={() => onChange(!on)}
    >
      <span className="settings-row-text">
        <span className="settings-row-label">{label}</span>
        {hint !== undefined && <span className="settings-hint">{hint}</span>}
      </span>
      <SwitchMark on={on} />
    </button>
  );
}

/** A setting row: label and hint on the left, its control on the right. */
export function Row({ label, hint, children }: { label: string; hint?: ReactNode; children: ReactNode }) {
  return (
    <div className="settings-row">
      <span className="settings-row-text">
        <span className="settings-row-label">{label}</span>
        {hint !== undefined && <span className="settings-hint">{hint}</span>}
      </span>
      <span className="settings-row-control">{children}</span>
    </div>
  );
}

export interface StepperProps {
  value: ReactNode;
  onStep: (delta: -1 | 1) => void;
  disabled?: boolean;
  /** Names the number for assistive technology ("Idle timer", …). */
  label: string;
}

export function Stepper({ value, onStep, disabled = false, label }: StepperProps) {
  return (
    <span className="settings-stepper" role="group" aria-label={label}>
      <button type="button" aria-label="Decrease" disabled={disabled} onClick={() => onStep(-1)}>
        −
      </button>
      <output className="settings-stepper-value">{value}</output>
      <button type="button" aria-label="Increase" disabled={disabled} onClick={() => onStep(1)}>
        +
      </button>
    </span>
  );
}

export interface OptionPickerProps<T extends string> {
  options: ReadonlyArray<{ value: T; label: string }>;
  value: T;
  onChange: (value: T) => void;
  /** Grid columns; without, the options share one row. */
  columns?: number;
  label: string;
}

export function OptionPicker<T extends string>({ options, value, onChange, columns, label }: OptionPickerProps<T>) {
  return (
    <div
      className="settings-picker"
      role="group"
      aria-label={label}
      style={{ gridTemplateColumns: `repeat(${columns ?? options.length}, minmax(0, 1fr))` }}
    >
      {options.map((option) => (
        <button
          key={option.value}
          type="button"
          aria-pressed={option.value === value}
          className={option.value === value ? 'settings-option settings-option-on' : 'settings-option'}
          onClick={() => onChange(option.value)}
        >
          {option.label}
        </button>
      ))}
    </div>
  );
}

/** A short outcome line under an action; accent for success, amber for trouble. */
export function ResultLine({ ok, children }: { ok: boolean; children: ReactNode }) {
  return (
    <p className={ok ? 'settings-result settings-result-ok' : 'settings-result settings-result-warn'} role="status">
      {children}
    </p>
  );
}
