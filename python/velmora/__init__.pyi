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
) -> Track: ...
