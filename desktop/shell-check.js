// Stand-in pages for the Settings and welcome windows until the real pages exist: they
// ask what every page asks at start and show the answers, so the shell can be seen to work.
import { invoke, listen } from './bridge.js';
import { interfaceLanguage, writingDirection } from './strings.js';

const show = (id, value) => {
  const element = document.getElementById(id);
  if (element) element.textContent = JSON.stringify(value, null, 2);
};

const on = (id, action) => document.getElementById(id)?.addEventListener('click', action);

async function start() {
  const [config, settings] = await Promise.all([invoke('app_config'), invoke('settings_get')]);
  document.documentElement.lang = interfaceLanguage(config.language);
  document.documentElement.dir = writingDirection(config.language);
  show('config', config);
  show('settings', settings);
  listen('lumeira://settings', (next) => show('settings', next));
  invoke('log_line', {
    text: `${location.pathname} shows app_config ${JSON.stringify(config)} settings_get onboarded=${settings.onboarded} installId=${settings.installId.length} digits`,
  }).catch(() => {});
}

on('quit', () => invoke('quit_app'));
on('open-settings', () => invoke('open_window', { kind: 'settings' }));
on('finish', async () => {
  await invoke('settings_set', { patch: { onboarded: true } });
  await invoke('finish_welcome');
});

start().catch((error) => {
  document.body.append(`bridge failed: ${error.message}`);
});
