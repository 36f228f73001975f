// The setup screen: where the music lives (server, local folder or both), the server's address
// and credentials and the folder, typed with the on-screen keyboard or a physical one. Submitting
// connects the sources and hands the clients to the frame.

import { ChevronRight, Eye, EyeOff, FolderOpen, Settings } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import { useServices } from '../../app/context';
import { useAppVersion } from '../../app/version';
import logoUrl from '../../assets/logo.svg';
import { formKeyAction } from '../../components/keyboard/form-keys';
import { OnScreenKeyboard } from '../../components/keyboard/on-screen-keyboard';
import { backspace, insertText, replaceText, setCaret, type TextBuffer } from '../../components/keyboard/text-buffer';
import { TextField } from '../../components/keyboard/text-field';
import {
  CONNECT_MESSAGES,
  connectSources,
  type Connected,
  type SourceChoiceKind,
} from '../../engine/sources/library';
import { readSourceChoice } from '../../engine/sources/local';
import { STORAGE_KEYS, writeJson } from '../../engine/storage';
import { SettingsPanel } from '../settings/settings-panel';
import { AgreementScreen } from './agreement-screen';
import { AGREEMENT_TITLE } from './agreement-text';
import {
  FIELD_MAX,
  FIELD_SECTION,
  SETUP_TEXTS,
  initialSetupValues,
  showsSection,
  type FieldName,
  type Section,
} from './setup-form';
import { SourceTiles } from './source-tiles';
import './setup.css';

export interface SetupScreenProps {
  onConnected(connected: Connected): void;
}

function releaseFocus() {
  const focused = document.activeElement;
  if (focused instanceof HTMLElement) focused.blur();
}

export function SetupScreen({ onConnected }: SetupScreenProps) {
  const services = useServices();
  const version = useAppVersion(services.bridge);
  const [initial] = useState(() => initialSetupValues(services.storage));
  const [source, setSource] = useState<SourceChoiceKind>(initial.source);
  const [fields, setFields] = useState(initial.fields);
  const [remember, setRemember] = useState(initial.remember);
  const [active, setActive] = useState<FieldName | null>(null);
  const [showPassword, setShowPassword] = useState(false);
  const [connecting, setConnecting] = useState(false);
  const [error, setError] = useState('');
  const [info, setInfo] = useState('');
  const [keyboardKey, setKeyboardKey] = useState(0);
  const [settingsOpen, setSettingsOpen] = useState(false);
  const [agreementOpen, setAgreementOpen] = useState(false);
  const connectingNow = useRef(false);

  const edit = (name: FieldName, change: (buffer: TextBuffer) => TextBuffer) =>
    setFields((current) => ({ ...current, [name]: change(current[name]) }));

  const activate = (name: FieldName) => {
    releaseFocus();
    setActive(name);
    setKeyboardKey((key) => key + 1);
  };

  const deactivate = () => {
    releaseFocus();
    setActive(null);
  };

  const submit = async () => {
    if (connectingNow.current) return;
    connectingNow.current = true;
    setConnecting(true);
    setError('');
    setInfo('');
    try {
      const connected = await connectSources(
        {
          source,
          url: fields.url.value,
          username: fields.username.value,
          password: fields.password.value,
          path: fields.path.value,
          remember,
        },
        {
          storage: services.storage,
          local: services.local,
          registerGuestServer: (url, username, password) =>
            void services.guestQueue.registerNavidrome(url, username, password),
        },
      );
      onConnected(connected);
    } catch (failure) {
      setError(failure instanceof Error && failure.message ? failure.message : CONNECT_MESSAGES.fallback);
      setConnecting(false);
      connectingNow.current = false;
    }
  };

  const chooseSource = (next: SourceChoiceKind) => {
    setSource(next);
    setError('');
    writeJson(services.storage, STORAGE_KEYS.sourceChoice, { ...readSourceChoice(services.storage), source: next });
    if (active && !showsSection(next, FIELD_SECTION[active])) setActive(null);
  };

  const browse = async () => {
    try {
      if (!services.bridge.isNative()) throw new Error('outside the shell');
      const picked = await services.bridge.invoke<unknown>('pick_music_folder');
      if (typeof picked !== 'string' || picked === '') return;
      edit('path', (buffer) => replaceText(buffer, picked));
      writeJson(services.storage, STORAGE_KEYS.sourceChoice, { source, path: picked });
    } catch {
      setInfo(SETUP_TEXTS.manualPath);
    }
  };

  // Physical keys go to the active field while no panel covers the form.
  const onKeyDown = useRef<(event: KeyboardEvent) => void>(() => {});
  onKeyDown.current = (event) => {
    if (!active || settingsOpen || agreementOpen || event.isComposing) return;
    const action = formKeyAction(event, fields[active], FIELD_MAX[active]);
    if (action?.type === 'edit') edit(active, () => action.buffer);
    else if (action?.type === 'submit') void submit();
    else if (action?.type === 'deactivate') deactivate();
  };
  useEffect(() => {
    const listener = (event: KeyboardEvent) => onKeyDown.current(event);
    window.addEventListener('keydown', listener);
    return () => window.removeEventListener('keydown', listener);
  }, []);

  const field = (name: FieldName, label: string, placeholder: string, password = false) => (
    <TextField
      value={fields[name].value}
      caret={fields[name].caret}
      onSetCaret={(pos) => edit(name, (buffer) => setCaret(buffer, pos))}
      active={active === name}
      onActivate={() => activate(name)}
      placeholder={placeholder}
      password={password}
      label={label}
    />
  );

  // A keyboard that opens below the fold is brought into view.
  const keyboardArea = useRef<HTMLDivElement>(null);
  useEffect(() => {
    keyboardArea.current?.scrollIntoView?.({ block: 'nearest', behavior: 'smooth' });
  }, [keyboardKey]);

  const keyboardFor = (section: Section) =>
    active && FIELD_SECTION[active] === section ? (
      <div className="setup-keyboard" ref={keyboardArea}>
        <OnScreenKeyboard
          key={keyboardKey}
          disabled={connecting}
          onKey={(char) => edit(active, (buffer) => insertText(buffer, char, FIELD_MAX[active]))}
          onBackspace={() => edit(active, backspace)}
          onEnter={() => void submit()}
        />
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
            void submit();
          }}
        >
          <SourceTiles source={source} onChoose={chooseSource} />

          <button
            type="button"
            className="setup-options"
            onClick={() => {
              deactivate();
              void services.operatorGate.request(() => setSettingsOpen(true));
            }}
          >
            <Settings aria-hidden="true" />
            <span>Options</span>
            <ChevronRight className="setup-options-chevron" aria-hidden="true" />
          </button>

          {showsSection(source, 'server') && (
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
                <input type="checkbox" checked={remember} onChange={(event) => setRemember(event.target.checked)} />
                <span>Remember this server on this device</span>
              </label>
              <p className="setup-note">
                Your password is never stored on this device. You'll be asked for it each time the app restarts.
              </p>
            </section>
          )}

          {showsSection(source, 'local') && (
            <section className="setup-section" aria-label="Local Library">
              <div className="setup-field">
                <span className="setup-label">Music folder on this device</span>
                <div className="setup-path-row">
                  {field('path', 'Music folder on this device', '/home/me/Music')}
                  <button type="button" className="action-button setup-button setup-browse" onClick={() => void browse()}>
                    <FolderOpen aria-hidden="true" /> Browse
                  </button>
                </div>
              </div>
              {keyboardFor('local')}
              <p className="setup-note">
                JiveLantern scans this folder for music (mp3, flac, m4a, ogg…). Album art and .lrc lyrics next to
                the files are picked up automatically.
              </p>
            </section>
          )}

          {info && (
            <p className="setup-info" role="status">
              {info}
            </p>
          )}
          {error && (
            <p className="setup-error" role="alert">
              {error}
            </p>
          )}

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
