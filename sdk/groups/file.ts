import type { TavAndroid } from '../device/tavAndroid.ts'
import { request, PREFER_SYS } from './request.ts'

export const DownloadTaskStatus = {
  pending: 100,
  downloading: 101,
  done: 200,
  failed: -1,
  canceled: -2,
} as const

/** Files on the phone, over the sys link when there is one. */
export class TavFile {
  android: TavAndroid
  constructor(android: TavAndroid) {
    this.android = android
  }
  private send(fun: string, data: object) {
    return request(this.android, 'file', fun, data, PREFER_SYS)
  }

  writeBase64(filePath: string, base64Content: string) { return this.send('writeBase64', { filePath, base64Content }) }
  writeStr(filePath: string, textContent: string, append: boolean) {
    return this.send('writeStr', { filePath, textContent, append })
  }
  delDir(dirPath: string) { return this.send('delDir', { dirPath }) }
  delFile(filePath: string) { return this.send('delFile', { filePath }) }
  readFileToBase64(filePath: string) { return this.send('readFileToBase64', { filePath }) }
  readStr(filePath: string) { return this.send('readStr', { filePath }) }
  // The phone reads the destination first.
  copyFile(src: string, dst: string) { return this.send('copyFile', { dst, src }) }
  copyDir(src: string, dst: string) { return this.send('copyDir', { src, dst }) }
  rename(oldPath: string, newPath: string) { return this.send('rename', { oldPath, newPath }) }
  getFileInfo(filePath: string) { return this.send('getFileInfo', { filePath }) }
  getDirInfo(dirPath: string) { return this.send('getDirInfo', { dirPath }) }
  downloadFile(fileURL: string, savePath: string) { return this.send('downloadFile', { fileURL, savePath }) }
  asyncDownloadFile(fileURL: string, savePath: string, headers: object = {}, cookies: object = {}) {
    return this.send('asyncDownloadFile', { fileURL, savePath, headers, cookies })
  }
  DownloadFileWithProgress(fileURL: string, savePath: string, headers: object = {}, cookies: object = {}) {
    return this.send('DownloadFileWithProgress', { fileURL, savePath, headers, cookies })
  }
  getDownloadTaskStatus(downloadId: unknown) { return this.send('getDownloadTaskStatus', { downloadId }) }
  cancelDownloadTask(downloadId: unknown) { return this.send('cancelDownloadTask', { downloadId }) }
  createDir(dirPath: string) { return this.send('createDir', { dirPath }) }
  createFile(filePath: string) { return this.send('createFile', { filePath }) }
}
