// The setup screen: where the music lives (server, local folder or both), the server's address
// and credentials and the folder, typed with the on-screen keyboard or a physical one. The form's
// state and actions live in useSetupForm; this lays them out.

import { ChevronRight, Eye, EyeOff, FolderOpen, Settings } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import { useServices } from '../../hooks/context';
import { useAppVersion } from '../../app/version';
import logoUrl from '../../assets/logo.svg';
import { OnScreenKeyboard } from '../../components/keyboard/on-screen-keyboard';
import { setCaret } from '../../components/keyboard/text-buffer';
import { TextField } from '../../components/keyboard/text-field';
import { loadOnUse } from '../../components/load-on-use';
import type { Connected } from '../../engine/sources/connect';
import { AgreementScreen } from '../agreement/agreement-screen';
import { AGREEMENT_TITLE } from '../agreement/agreement-text';
import { FIELD_SECTION, showsSection, type FieldName, type Section } from './setup-form';
import { SourceTiles } from './source-tiles';
import { useSetupForm } from './use-setup-form';
import './setup.css';

const SettingsPanel = loadOnUse(() => import('../settings/settings-panel').then((module) => module.SettingsPanel));

export interface SetupScreenProps {
  onConnected(connected: Connected): void;
}

const PROBLEM_ID = 'setup-problem';

export function SetupScreen({ onConnected }: SetupScreenProps) {
  const services = useServices();
  const version = useAppVersion(services.bridge);
  const form = useSetupForm(onConnected);
  const { fields, active, problem, connecting } = form;
  const [showPassword, setShowPassword] = useState(false);
  const [settingsOpen, setSettingsOpen] = useState(false);
  const [agreementOpen, setAgreementOpen] = useState(false);

  const field = (name: FieldName, label: string, placeholder: string, password = false) => (
    <TextField
      value={fields[name].value}
      caret={fields[name].caret}
      onSetCaret={(pos) => form.edit(name, (buffer) => setCaret(buffer, pos))}
      active={active === name}
      onActivate={() => form.activate(name)}
      placeholder={placeholder}
      password={password}
      label={label}
      describedBy={problem?.field === name ? PROBLEM_ID : undefined}
    />
  );

  const problemUnder = (name?: FieldName) =>
    problem && problem.field === name ? (
      <p className="setup-error" role="alert" id={PROBLEM_ID}>
        {problem.message}
      </p>
    ) : null;

  // A keyboard that opens below the fold is brought into view.
  const keyboardArea = useRef<HTMLDivElement>(null);
  useEffect(() => {
    keyboardArea.current?.scrollIntoView?.({ block: 'nearest', behavior: 'smooth' });
  }, [form.keyboardKey]);

  const keyboardFor = (section: Section) =>
    active && FIELD_SECTION[active] === section ? (
      <div className="setup-keyboard" ref={keyboardArea}>
        <OnScreenKeyboard key={form.keyboardKey} disabled={connecting} {...form.keyboardKeys} />
      </div>
    ) : null;

  return (
    <div className="setup-page">
      <div className="setup-column">
        <div className="setup-brand">
          <img className="setup-logo" src={logoUrl} alt="" width={80} height={80} draggable={false} />
          <h1 className="setup-title">JiveLantern</h1>
          <p className="setup-lead">Choose where your music lives</p>
          <p className="setup-version">Version {version}</p>
        </div>

        <form
          className="setup-card glass"
          onSubmit={(event) => {
            event.preventDefault();
            void form.submit();
          }}
        >
          <SourceTiles source={form.source} onChoose={form.chooseSource} />

          <button
            type="button"
            className="setup-options"
            onClick={() => {
              form.deactivate();
              void services.operatorGate.request(() => setSettingsOpen(true));
            }}
          >
            <Settings aria-hidden="true" />
            <span>Options</span>
            <ChevronRight className="setup-options-chevron" aria-hidden="true" />
          </button>

          {showsSection(form.source, 'server') && (
            <section className="setup-section" aria-label="Server">
              <div className="setup-field">
                <span className="setup-label">Server address</span>
                {field('url', 'Server address', 'http://192.168.1.20:4533')}
              </div>
              <div className="setup-field">
                <span className="setup-label">Username</span>
                {field('username', 'Username', 'your name')}
              </div>
              <div className="setup-field">
                <div className="setup-label-row">
                  <span className="setup-label">Password</span>
                  <button
                    type="button"
                    className="setup-link setup-show"
                    onClick={() => setShowPassword((shown) => !shown)}
                  >
                    {showPassword ? <EyeOff aria-hidden="true" /> : <Eye aria-hidden="true" />}
                    {showPassword ? 'Hide' : 'Show'}
                  </button>
                </div>
                {field('password', 'Password', '••••••••', !showPassword)}
              </div>
              {keyboardFor('server')}
              <label className="setup-check">
                <input
                  type="checkbox"
                  checked={form.remember}
                  onChange={(event) => form.setRemember(event.target.checked)}
                />
                <span>Remember this server on this device</span>
              </label>
              <p className="setup-note">
                Your password is never stored on this device. You'll be asked for it each time the app restarts.
              </p>
            </section>
          )}

          {showsSection(form.source, 'local') && (
            <section className="setup-section" aria-label="Local Library">
              <div className="setup-field">
                <span className="setup-label">Music folder on this device</span>
                <div className="setup-path-row">
                  {field('path', 'Music folder on this device', '/home/me/Music')}
                  <button type="button" className="action-button setup-button setup-browse" onClick={() => void form.browse()}>
                    <FolderOpen aria-hidden="true" /> Browse
                  </button>
                </div>
              </div>
              {problemUnder('path')}
              {keyboardFor('local')}
              <p className="setup-note">
                JiveLantern scans this folder for music (mp3, flac, m4a, ogg…). Album art and .lrc lyrics next to
                the files are picked up automatically.
              </p>
            </section>
          )}

          {form.info && (
            <p className="setup-info" role="status">
              {form.info}
            </p>
          )}
          {problemUnder(undefined)}

          <button type="submit" className="setup-submit" disabled={connecting}>
            {connecting ? (
              <>
                <span className="spinner" aria-hidden="true" /> Connecting…
              </>
            ) : (
              'Start Listening'
            )}
          </button>
        </form>

        <div className="setup-foot">
          <p>JiveLantern talks to any Subsonic-compatible server, your local files, or both.</p>
          <p>If the app is served over HTTPS, your server must be too.</p>
          <button type="button" className="setup-link setup-agreement-link" onClick={() => setAgreementOpen(true)}>
            {AGREEMENT_TITLE}
          </button>
        </div>
      </div>

      {settingsOpen && <SettingsPanel onClose={() => setSettingsOpen(false)} />}
      {agreementOpen && <AgreementScreen onClose={() => setAgreementOpen(false)} />}
    </div>
  );
}
