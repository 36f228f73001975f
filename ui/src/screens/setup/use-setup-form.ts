// The setup form's state and actions: the source choice, the four text fields and which one the
// keyboards edit, connecting (with the folder or server problem it may report) and the folder
// picker. The view only lays these out.

import { useRef, useState } from 'react';
import { useServices } from '../../hooks/context';
import { editedBuffer, formKeyAction } from '../../components/keyboard/form-keys';
import { replaceText, type TextBuffer } from '../../components/keyboard/text-buffer';
import { useKeyOwner } from '../../components/keys/use-key-owner';
import { CONNECT_MESSAGES, ConnectError, connectSources, type Connected, type SourceChoiceKind } from '../../engine/sources/connect';
import { readSourceChoice } from '../../engine/sources/local';
import { STORAGE_KEYS, writeJson } from '../../engine/storage';
import { FIELD_MAX, FIELD_SECTION, SETUP_TEXTS, initialSetupValues, showsSection, type FieldName } from './setup-form';

/** A failure to show: under one field, or under the whole form. */
export interface SetupProblem {
  message: string;
  field?: FieldName;
}

function releaseFocus() {
  const focused = document.activeElement;
  if (focused instanceof HTMLElement) focused.blur();
}

export function useSetupForm(onConnected: (connected: Connected) => void) {
  const services = useServices();
  const [initial] = useState(() => initialSetupValues(services.storage));
  const [source, setSource] = useState<SourceChoiceKind>(initial.source);
  const [fields, setFields] = useState(initial.fields);
  const [remember, setRemember] = useState(initial.remember);
  const [active, setActive] = useState<FieldName | null>(null);
  const [connecting, setConnecting] = useState(false);
  const [problem, setProblem] = useState<SetupProblem | null>(null);
  const [info, setInfo] = useState('');
  const [keyboardKey, setKeyboardKey] = useState(0);
  const connectingNow = useRef(false);

  const edit = (name: FieldName, change: (buffer: TextBuffer) => TextBuffer) =>
    setFields((current) => ({ ...current, [name]: change(current[name]) }));

  /** Edits the active field, unless a connection is under way. */
  const editActive = (change: (buffer: TextBuffer) => TextBuffer) => {
    if (active && !connectingNow.current) edit(active, change);
  };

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
    setProblem(null);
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
          clock: services.clock,
          registerGuestServer: (url, username, password) =>
            void services.guestQueue.registerNavidrome(url, username, password),
        },
      );
      onConnected(connected);
    } catch (failure) {
      const message = failure instanceof Error && failure.message ? failure.message : CONNECT_MESSAGES.fallback;
      setProblem({ message, field: failure instanceof ConnectError ? failure.field : undefined });
      setConnecting(false);
      connectingNow.current = false;
    }
  };

  const chooseSource = (next: SourceChoiceKind) => {
    setSource(next);
    setProblem(null);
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

  // Physical keys go to the active field; panels opened over the form take them while shown.
  useKeyOwner({
    onKey: (event) => {
      if (!active) return;
      const action = formKeyAction(event, fields[active], FIELD_MAX[active]);
      if (action?.type === 'edit') editActive(() => action.buffer);
      else if (action?.type === 'submit') void submit();
      else if (action?.type === 'deactivate') deactivate();
    },
  });

  const keyboardKeys = {
    onKey: (text: string) => editActive((buffer) => editedBuffer({ kind: 'text', text }, buffer, FIELD_MAX[active!])!),
    onBackspace: () => editActive((buffer) => editedBuffer({ kind: 'backspace' }, buffer)!),
    onEnter: () => void submit(),
  };

  return {
    source,
    chooseSource,
    fields,
    edit,
    active,
    activate,
    deactivate,
    remember,
    setRemember,
    connecting,
    problem,
    info,
    keyboardKey,
    keyboardKeys,
    submit,
    browse,
  };
}

export type SetupForm = ReturnType<typeof useSetupForm>;
