// Dot-separated parts of letters, digits and underscores, each beginning with a letter.
// No flags: with "m" a second line would pass.
const PACKAGE_NAME = /^[A-Za-z][A-Za-z0-9_]*(\.[A-Za-z][A-Za-z0-9_]*)*$/

/** The phone app's package name as read from the phone, or an error when it cannot go into a shell line. */
export function checkedPackageName(value: unknown): string {
  // Only a string: an array would pass the pattern by coercion.
  if (typeof value !== 'string' || !PACKAGE_NAME.test(value)) {
    throw new Error(`包名格式无效: ${describe(value)}`)
  }
  return value
}

function describe(value: unknown): string {
  try {
    return JSON.stringify(value) ?? String(value)
  } catch {
    return String(value)
  }
}
