import { invoke } from './bridge'

/** The application's version as the host tells it. */
export function getAppVersion(): Promise<string> {
  return invoke<string>('plugin:app|version')
}
