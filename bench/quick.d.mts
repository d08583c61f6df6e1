export declare const quick: boolean
export declare function sized<T>(full: T, small: T): T
