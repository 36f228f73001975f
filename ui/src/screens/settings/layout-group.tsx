// Browse tabs (on/off and order), album cover size and the look of the header's tabs.

import type { CoverSize } from '../../engine/types';
import { Card, OptionPicker, SwitchRow } from './controls';
import { HOME_LOCKED_HINT, TAB_HINTS, type GroupProps } from './groups';
import { NAV_TAB_STYLES, TAB_LABELS, TAB_SWITCHES, navTabStyle } from '../../navigation/model';
import { lockedTab, moveTab } from './tab-order';

const COVER_SIZES: ReadonlyArray<{ value: CoverSize; label: string }> = [
  { value: 'sm', label: 'Small' },
  { value: 'md', label: 'Medium' },
  { value: 'lg', label: 'Large' },
];

function known<T extends string>(options: ReadonlyArray<{ value: T }>, value: unknown, fallback: T): T {
  return options.some((option) => option.value === value) ? (value as T) : fallback;
}

export function LayoutGroup({ prefs, set }: GroupProps) {
  const order = prefs.tabOrder;
  const locked = lockedTab(prefs);
  return (
    <>
      <Card title="Tabs" hint="Turn a browse tab on or off, and set the order they appear in">
        <ol className="settings-tabs">
          {order.map((id, index) => {
            const label = TAB_LABELS[id];
            const hint = TAB_HINTS[id];
            const key = TAB_SWITCHES[id];
            const on = Boolean(prefs[key]);
            const disabled = id === locked;
            return (
              <li key={id} className={`settings-tab-row${disabled ? ' settings-tab-row-locked' : ''}`}>
                <span className="settings-tab-moves">
                  <button
                    type="button"
                    aria-label={`Move ${label} up`}
                    disabled={index === 0}
                    onClick={() => set('tabOrder', moveTab(order, index, -1))}
                  >
                    ▲
                  </button>
                  <button
                    type="button"
                    aria-label={`Move ${label} down`}
                    disabled={index === order.length - 1}
                    onClick={() => set('tabOrder', moveTab(order, index, 1))}
                  >
                    ▼
                  </button>
                </span>
                <SwitchRow
                  label={label}
                  hint={disabled ? HOME_LOCKED_HINT : hint}
                  on={on}
                  disabled={disabled}
                  onChange={(next) => set(key, next)}
                />
              </li>
            );
          })}
        </ol>
      </Card>
      <Card title="Album cover size" hint="Small = more, smaller covers per row · Large = fewer, bigger tiles">
        <OptionPicker
          label="Album cover size"
          options={COVER_SIZES}
          value={known(COVER_SIZES, prefs.coverSize, 'md')}
          onChange={(value) => set('coverSize', value)}
        />
      </Card>
      <Card title="Nav tab style" hint="How the browse tabs in the top bar are styled">
        <OptionPicker
          label="Nav tab style"
          options={NAV_TAB_STYLES}
          value={navTabStyle(prefs.navTabStyle)}
          columns={3}
          onChange={(value) => set('navTabStyle', value)}
        />
      </Card>
    </>
  );
}
