import type { InjectionKey } from 'vue'
import { Logger } from './log/logger'
import { LogStore } from './log/logStore'

/** The application's long-lived services, one of each, made once at start-up. */
export interface AppServices {
  logger: Logger
  logStore: LogStore
}

export const LOG_STORE: InjectionKey<LogStore> = Symbol('LogStore')

/** Creates the services in their start-up order; later subsystems join here. */
export function createServices(): AppServices {
  const logger = new Logger()
  const logStore = new LogStore(logger)
  return { logger, logStore }
}
