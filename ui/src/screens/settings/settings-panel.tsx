// The operator's "Options": a full-screen layer listing the settings groups as cards, each group
// opening on a screen of its own. Every change is written to the preferences at once, so the
// rest of the kiosk follows immediately.

import {
  ChevronLeft,
  ChevronRight,
  Coins,
  LayoutGrid,
  Palette,
  Settings2,
  Sparkles,
  ToggleRight,
  Waves,
  type LucideIcon,
} from 'lucide-react';
import { useCallback, useEffect, useLayoutEffect, useRef, useState, type SyntheticEvent } from 'react';
import { useServices } from '../../hooks/context';
import { usePreferences } from '../../hooks/use-preferences';
import type { Preferences } from '../../engine/types';
import { useKeyOwner } from '../../components/keys/use-key-owner';
import { AgreementScreen } from '../agreement/agreement-screen';
import { AGREEMENT_TITLE, AGREEMENT_VERSION } from '../agreement/agreement-text';
import { AppearanceGroup } from './appearance-group';
import { CreditsGroup } from './credits-group';
import { FeaturesGroup } from './features-group';
import { ResultLine } from './controls';
import { isGhostTap } from './ghost-guard';
import { GROUPS, countLabel, settingsCount, visibleGroups, type GroupId, type SetPreference } from './groups';
import { LayoutGroup } from './layout-group';
import { PlaybackGroup } from './playback-group';
import { SystemGroup, useSystemActions, type SystemActions } from './system-group';
import { VisualizerGroup } from './visualizer-group';
import './settings.css';

const GROUP_ICONS: Record<GroupId, LucideIcon> = {
  visualizer: Waves,
  layout: LayoutGrid,
  playback: Sparkles,
  features: ToggleRight,
  appearance: Palette,
  credits: Coins,
  system: Settings2,
};

export interface SettingsPanelProps {
  onClose: () => void;
}

export function SettingsPanel({ onClose }: SettingsPanelProps) {
  const services = useServices();
  const prefs = usePreferences();
  const system = useSystemActions();
  const [group, setGroup] = useState<GroupId | null>(null);
  const [agreement, setAgreement] = useState(false);
  useEffect(() => services.operatorGate.hold(), [services.operatorGate]);
  const [saveFailed, setSaveFailed] = useState(false);
  const set = useCallback<SetPreference>((key, value) => setSaveFailed(!services.prefs.update(key, value)), [services.prefs]);

  // A group that disappears (Credits switched off elsewhere) falls back to the top level.
  const shownGroup = group && visibleGroups(prefs).some((g) => g.id === group) ? group : null;
  const systemCards = { artCache: system.artCacheBase !== '', updates: system.canCheckUpdates, operatorPin: system.canSetPin };

  // Ghost-tap guard: swallow the release of the finger that changed the view.
  const shownAt = useRef(0);
  const layerRef = useRef<HTMLDivElement>(null);
  useLayoutEffect(() => {
    shownAt.current = services.clock.now();
    layerRef.current?.scrollTo?.({ top: 0 });
  }, [services.clock, shownGroup, agreement]);
  const guard = (event: SyntheticEvent) => {
    const { type, detail } = event.nativeEvent as UIEvent;
    if (!isGhostTap({ type, detail }, services.clock.now(), shownAt.current)) return;
    event.preventDefault();
    event.stopPropagation();
  };

  // Escape steps back: agreement → System, group → top level, top level → closed.
  const back = useRef<() => void>(onClose);
  back.current = () => {
    if (agreement) setAgreement(false);
    else if (shownGroup) setGroup(null);
    else onClose();
  };
  useKeyOwner(
    {
      onKey: (event) => {
        if (event.key === 'Escape') back.current();
      },
    },
    { layer: 'overlay' },
  );

  let content;
  if (agreement) {
    content = (
      <>
        <BackBar onBack={() => setAgreement(false)} />
        <header className="settings-head">
          <p className="settings-caption">System</p>
          <h1 className="settings-heading">{AGREEMENT_TITLE}</h1>
          <p className="settings-lead">Version {AGREEMENT_VERSION}, the terms you accepted.</p>
        </header>
        <div className="settings-agreement">
          <AgreementScreen onClose={() => setAgreement(false)} />
        </div>
      </>
    );
  } else if (shownGroup) {
    const info = GROUPS.find((g) => g.id === shownGroup)!;
    content = (
      <>
        <BackBar onBack={() => setGroup(null)} />
        <header className="settings-head">
          <p className="settings-caption">{info.title}</p>
          <h1 className="settings-heading">{info.heading}</h1>
          <p className="settings-lead">{countLabel(settingsCount(shownGroup, systemCards))}</p>
          {saveFailed && <ResultLine ok={false}>That change was not saved: this device’s storage refused it.</ResultLine>}
        </header>
        <div className="settings-cards">
          <GroupScreen
            id={shownGroup}
            prefs={prefs}
            set={set}
            system={system}
            onReadAgreement={() => setAgreement(true)}
          />
        </div>
      </>
    );
  } else {
    content = (
      <>
        <BackBar onBack={onClose} />
        <header className="settings-head">
          <p className="settings-caption">Settings</p>
          <h1 className="settings-heading">Options</h1>
          <p className="settings-lead">Pick a group. Everything inside opens on its own screen.</p>
        </header>
        <div className="settings-grid">
          {visibleGroups(prefs).map((g) => {
            const Icon = GROUP_ICONS[g.id];
            return (
              <button key={g.id} type="button" className="settings-group-card" onClick={() => setGroup(g.id)}>
                <span className="settings-group-icon">
                  <Icon aria-hidden="true" />
                </span>
                <span className="settings-group-title">{g.title}</span>
                <span className="settings-group-subtitle">{g.subtitle}</span>
                <span className="settings-group-count">
                  {countLabel(settingsCount(g.id, systemCards))}
                  <ChevronRight aria-hidden="true" />
                </span>
              </button>
            );
          })}
        </div>
        <p className="settings-note settings-footnote">
          Options stay saved on this device. Everything here also works from the sign-in screen.
        </p>
      </>
    );
  }

  return (
    <div
      ref={layerRef}
      className="settings"
      role="dialog"
      aria-modal="true"
      aria-label="Options"
      onClickCapture={guard}
      onPointerUpCapture={guard}
    >
      <div className="settings-inner">{content}</div>
    </div>
  );
}

function BackBar({ onBack }: { onBack: () => void }) {
  return (
    <div className="settings-back-bar">
      <button type="button" className="settings-back" onClick={onBack}>
        <ChevronLeft aria-hidden="true" />
        Back
      </button>
    </div>
  );
}

interface GroupScreenProps {
  id: GroupId;
  prefs: Preferences;
  set: SetPreference;
  system: SystemActions;
  onReadAgreement: () => void;
}

function GroupScreen({ id, prefs, set, system, onReadAgreement }: GroupScreenProps) {
  switch (id) {
    case 'visualizer':
      return <VisualizerGroup prefs={prefs} set={set} />;
    case 'layout':
      return <LayoutGroup prefs={prefs} set={set} />;
    case 'playback':
      return <PlaybackGroup prefs={prefs} set={set} />;
    case 'features':
      return <FeaturesGroup prefs={prefs} set={set} />;
    case 'appearance':
      return <AppearanceGroup prefs={prefs} set={set} />;
    case 'credits':
      return <CreditsGroup prefs={prefs} set={set} />;
    case 'system':
      return <SystemGroup actions={system} onReadAgreement={onReadAgreement} />;
  }
}
