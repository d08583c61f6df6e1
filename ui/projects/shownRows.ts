// The rows a page shows are its own copies of the records a manager lists: a manager
// changes its records in place, and a list read anew with the same contents must leave
// what is drawn as it is.

const sameFields = (a: object, b: object) => {
  const x = a as Record<string, unknown>
  const y = b as Record<string, unknown>
  return Object.keys({ ...x, ...y }).every((key) => Object.is(x[key], y[key]))
}

/** `shown` itself while `read` holds records with the same fields in the same order, else copies of `read`. */
export function rowsToShow<T extends object>(shown: T[], read: readonly T[]): T[] {
  if (shown.length === read.length && shown.every((row, i) => sameFields(row, read[i]))) return shown
  return read.map((record) => ({ ...record }))
}
