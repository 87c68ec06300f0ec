# The public interface of velmora, for type checkers.
import os
from typing import Literal, Optional, Union

import numpy as np
import numpy.typing as npt

METHODS: tuple[str, ...]
RATE: int
HOP: int
FRAME: int

_Path = Union[str, bytes, os.PathLike[str], os.PathLike[bytes]]

class Track:
    time: npt.NDArray[np.float64]
    frequency: npt.NDArray[np.float64]
    voiced: npt.NDArray[np.bool_]
    confidence: npt.NDArray[np.float64]
    cpp_db: npt.NDArray[np.float64]
    method: str
    duration: float
    converted_from: Optional[str]
    def __len__(self) -> int: ...
    def to_pitchtier(self, path: _Path) -> None: ...
    def to_jams(self, path: _Path) -> None: ...
    def to_csv(self, path: _Path) -> None: ...

def pitch(
    path_or_samples: Union[_Path, npt.ArrayLike],
    sr: Optional[float] = ...,
    method: str = ...,
    threads: Optional[int] = ...,
    time: Literal["start", "center"] = ...,
    tuning: float = ...,
) -> Track: ...

class Notes:
    COLUMNS: tuple[str, ...]
    start_s: npt.NDArray[np.float64]
    end_s: npt.NDArray[np.float64]
    midi: npt.NDArray[np.int64]
    cents: npt.NDArray[np.float64]
    hz: npt.NDArray[np.float64]
    drift_cents: npt.NDArray[np.float64]
    vibrato_hz: npt.NDArray[np.float64]
    vibrato_cents: npt.NDArray[np.float64]
    duration: float
    tuning: float
    def __len__(self) -> int: ...
    def to_csv(self, path: _Path) -> None: ...
    def to_midi(self, path: _Path) -> None: ...
    def to_textgrid(self, path: _Path) -> None: ...

def notes(
    path_or_samples: Union[_Path, npt.ArrayLike],
    sr: Optional[float] = ...,
    tuning: float = ...,
    threads: Optional[int] = ...,
) -> Notes: ...
