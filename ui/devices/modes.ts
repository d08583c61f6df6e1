/** The two connection modes and their ports. */
export const ACCESSIBILITY = 'accessibility'
export const ADVANCED = 'advanced'

export const accessibilityPort = 19010
export const advancedPort = 19011

/** Any mode text other than "advanced" counts as the accessibility mode. */
export function isAdvanced(mode: string): boolean {
  return mode === ADVANCED
}

export function defaultPort(mode: string): number {
  return isAdvanced(mode) ? advancedPort : accessibilityPort
}

/** How the mode is shown: "高级模式" or "无障碍模式". */
export function modeName(mode: string): string {
  return isAdvanced(mode) ? '高级模式' : '无障碍模式'
}
