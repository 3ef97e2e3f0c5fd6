// The few parts of the Postman SDK that the tests use as a judge (the package
// ships no types).
declare module "postman-collection" {
  interface PropertyList<T> {
    all(): T[];
  }
  interface Param {
    key: string | null;
    value: string | null;
    disabled?: boolean;
  }
  interface Header {
    key: string;
    value: string;
    disabled?: boolean;
  }
  interface Url {
    query: PropertyList<Param>;
    toString(): string;
  }
  interface RequestBody {
    mode: string;
    raw?: string;
    options?: unknown;
    urlencoded: PropertyList<unknown>;
    formdata: PropertyList<unknown>;
  }
  interface RequestAuth {
    type: string;
    parameters(): { get(name: string): unknown };
  }
  interface Request {
    method: string;
    url: Url;
    headers: PropertyList<Header>;
    body?: RequestBody;
  }
  export interface Item {
    name: string;
    request: Request;
    parent(): ItemGroup<Item> | undefined;
    getAuth(): RequestAuth | undefined;
  }
  export interface ItemGroup<T> {
    name: string;
    parent(): ItemGroup<T> | undefined;
  }
  export class Collection {
    constructor(definition: unknown);
    forEachItem(callback: (item: Item) => void): void;
  }
}
