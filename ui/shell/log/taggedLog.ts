/** Where a service writes its log lines: a short subject and the text, at one of three levels. */
export interface TaggedLog {
  info(tag: string, content: string): void
  warn(tag: string, content: string): void
  error(tag: string, content: string): void
}
